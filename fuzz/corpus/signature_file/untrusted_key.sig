quellan manifest signature 2
platform: windows-x86_64
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8a58bc36258065023a752225626d9e79cd
release: 3
released-at: 2026-12-17T10:20:30Z
signed-at: 2026-12-17T10:20:30Z
expires-at: never
key: ed25519:sYu07aRmre1FT3GMf0LhQcVOSiD+UUm7CGxAKsJqGrY=
signature: 3fXYxgHKBivlqn7qCwsmHLmwN3JyMz3MCgwnes4VJ0U6OuShsvgqDtbRCYP0PUun51+VXPJURs6LaYU26wEVCA==
