-- One million calls of a function of the host (a C function of the Lua library).
local max = math.max
local s = 0
for i = 1, 1000000 do
  s = max(s + 1, 1)
end
print(s)
