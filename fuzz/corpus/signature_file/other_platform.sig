quellan manifest signature 1
platform: macos
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8a58bc36258065023a752225626d9e79cd
signed-at: 2026-12-17T10:20:30Z
expires-at: never
key: ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=
signature: sG+APr8EjxtQG8FOZp8/So/N8EynBtVbeMUOCowQef1+ybVimeN+8S6JhDkDwS0i6baqsCHeofrVb0UfYIL1Dw==
