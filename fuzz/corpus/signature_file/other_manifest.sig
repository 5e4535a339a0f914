quellan manifest signature 2
platform: linux-x86_64
manifest-blake3: af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262
release: 3
released-at: 2026-12-17T10:20:30Z
signed-at: 2026-12-17T10:20:30Z
expires-at: never
key: ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=
signature: LnlRLhDkCgbGKqe65us/TbtPRh7ryx7+Yd+s7MlZ5730n4zGXfoVlROtoTK9KpA9MyGu2DrDmsAVuvwaOpHvAw==
