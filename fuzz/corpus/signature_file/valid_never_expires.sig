quellan manifest signature 2
platform: linux-x86_64
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8a58bc36258065023a752225626d9e79cd
release: 3
released-at: 2026-12-17T10:20:30Z
signed-at: 2026-12-17T10:20:30Z
expires-at: never
key: ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=
signature: mPHgl6uGpKpMjP/bJqsAV+8AxsCGDYN7B16K2ETRuVhuyLa/CJ1TEtdBTFLn8XE+VRLxx8dYWbjlWdGDQPiZCQ==
