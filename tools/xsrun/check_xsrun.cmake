# Runs xsrun on the sample scripts and checks its output and exit codes.
# Variables: RUNNER (the program), EMULATOR (runs it), SAMPLES (the scripts), WORK (a folder),
# FIXTURES (the engine's recorded scripts: each NAME.xs run whole must give NAME.xsrun; with
# XSCRIPT_FIXTURES_WRITE=1 in the environment the NAME.xsrun files are written instead).
function(run_sample file out_var err_var rc_var)
  execute_process(COMMAND ${EMULATOR} ${RUNNER} Z:${file}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

set(failures "")
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    string(APPEND failures "${what}:\n  got:      [${actual}]\n  expected: [${expected}]\n")
  endif()
endmacro()

# A successful run: exit code 0, the prints on stdout, nothing on stderr.
run_sample(${SAMPLES}/demo.xs out err rc)
file(READ ${SAMPLES}/demo.expected expected)
expect("demo exit code" "${rc}" "0")
expect("demo output" "${out}" "${expected}")
expect("demo errors" "${err}" "")

# A script error while running: what ran before it printed, the engine's message, exit code 1.
run_sample(${SAMPLES}/runtime_error.xs out err rc)
expect("runtime error exit code" "${rc}" "1")
expect("runtime error output" "${out}" "before\n")
expect("runtime error message" "${err}"
  "Script Error: / (code:XSERR_NOT_IMPLEMNTED(0xbadd0200), line:3, col:7, hint:'')\n")

# A syntax error: nothing runs, the message is built from the error record, exit code 1.
run_sample(${SAMPLES}/syntax_error.xs out err rc)
expect("syntax error exit code" "${rc}" "1")
expect("syntax error output" "${out}" "")
expect("syntax error message" "${err}"
  "Script Error: (none) (code:XSERR_NOT_IMPLEMNTED(0xbadd0200), line:2, col:5, hint:'')\n")

# Hostile scripts asking for more memory than a declaration may take: a script error at the
# declared name (exit code 1), nothing printed, never the end of the program.
macro(expect_refused name text message)
  file(WRITE ${WORK}/${name}.xs "${text}")
  run_sample(${WORK}/${name}.xs out err rc)
  expect("${name} exit code" "${rc}" "1")
  expect("${name} output" "${out}" "")
  expect("${name} message" "${err}" "${message}\n")
endmacro()
set(limit "bytes over the limit of 268435456")
expect_refused(int_array "int a[2147483647];"
  "Script Error: a (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:5, hint:'Err@Declare:a[2147483647], 51539607528 ${limit}')")
expect_refused(string_array "string a[1000000000];"
  "Script Error: a (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:8, hint:'Err@Declare:a[1000000000], 24000000000 ${limit}')")
expect_refused(struct_array "struct Q { int a; int b; };\nQ r[500000000];\nprint(1);"
  "Script Error: r (code:XSERR_ALLOC_FAILED(0xbadd0305), line:2, col:3, hint:'Err@Declare:r[500000000], 48000000000 ${limit}')")
expect_refused(array_parameter "int f(int a[2147483647]) { return 1; }\nprint(f(1));"
  "Script Error: a (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:11, hint:'Err@Declare:a[2147483647], 51539607528 ${limit}')")
expect_refused(wrapped_count "int q[9999999999];"
  "Script Error: q (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:5, hint:'Err@Declare:q[], the count passes 32 bits')")

# A file that cannot be read: exit code 2.
run_sample(${WORK}/no-such-script.xs out err rc)
expect("missing file exit code" "${rc}" "2")

# The engine's recorded scripts, each run as one text from its file: exit code, output, errors.
file(GLOB fixtures ${FIXTURES}/*.xs)
foreach(fixture ${fixtures})
  run_sample(${fixture} out err rc)
  string(REGEX REPLACE "[.]xs$" ".xsrun" expected_file "${fixture}")
  set(actual "exit code ${rc}\n-- output\n${out}-- errors\n${err}")
  if("$ENV{XSCRIPT_FIXTURES_WRITE}" STREQUAL "1")
    file(WRITE ${expected_file} "${actual}")
  else()
    file(READ ${expected_file} expected)
    get_filename_component(name ${fixture} NAME)
    expect("${name} through xsrun" "${actual}" "${expected}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "xsrun: all samples behaved")
