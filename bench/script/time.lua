-- lua5.4 time.lua PROGRAM: runs a Lua program and writes the processor seconds that compiling
-- and running it took to standard error as "lua: time <seconds>".
local start = os.clock()
local chunk = assert(loadfile(arg[1]))
chunk()
io.stderr:write(string.format("lua: time %.6f\n", os.clock() - start))
