-- 100,000 single-character string concatenations.
local s = ""
for i = 1, 100000 do
  s = s .. "x"
end
print("done")
