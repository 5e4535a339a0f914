quellan manifest signature 2
platform: linux-x86_64
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8a58bc36258065023a752225626d9e79cd
release: 3
released-at: 2026-12-17T10:20:30Z
signed-at: 2026-12-17T10:20:30Z
expires-at: 2030-01-01T00:00:00Z
key: ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=
signature: p6F439GgczIOUBvNc/U/YQYwztna48vpoj39mcV3rj4ANTgTTRwRe5fK6L9Tc+qqcxqdiTySyVpYBnxhHgGKCg==