quellan manifest signature 1
platform: linux-x86_64
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8a58bc36258065023a752225626d9e79cd
signed-at: 2026-12-17T10:20:30Z
expires-at: 2027-01-01T00:00:00Z
key: ed25519:/Fd3fSG8+ayG/isg9dcZ7nWJ+7oXJf5ZtGsEMTp6HBc=
signature: SfCLXPKJDKyOCZ/FPnEDDpVrjDclkPouHaJKazvjJAjX5GuD/g0LsvtFDrSGCpZZm3QbzhbXC9D84sOt0X2gCw==
