-- One million RECT records in an array, summed over five sweeps.
local r = {}
for i = 0, 1000000 - 1 do
  r[i + 1] = { left = i, top = i + 1, right = i + 2, bottom = i + 3 }
end
local sum = 0
for sweep = 1, 5 do
  for i = 1, 1000000 do
    local t = r[i]
    sum = (sum + t.left + t.top + t.right + t.bottom) & 0xFFFFFFFF
  end
end
if sum >= 0x80000000 then sum = sum - 0x100000000 end
print(sum)
