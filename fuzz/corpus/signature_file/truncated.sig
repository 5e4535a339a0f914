quellan manifest signature 2
platform: linux-x86_64
manifest-blake3: a1e6cb07cd6623bba132dfb0c1909a8