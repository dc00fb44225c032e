-- 20 million iterations of integer arithmetic (kept to 32 bits like the script's ints).
local s = 0
for i = 0, 20000000 - 1 do
  s = (s + i * 3 - i // 7) & 0xFFFFFFFF
end
if s >= 0x80000000 then s = s - 0x100000000 end
print(s)
