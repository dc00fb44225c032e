# Runs skinview on the sample skin of the skin tests and checks its laid-out control tree, its error
# line for a skin that does not load, and its picture.
# Variables: VIEWER (the program), EMULATOR (runs it), DATA (tests/skin/data), WORK (a folder),
# LAUNCHER_SKIN (launcher/skin), SHOT_PY (tests/launcher/demo_shot.py).
function(run_viewer out_var rc_var)
  execute_process(COMMAND ${EMULATOR} ${VIEWER} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REPLACE "\r\n" "\n" out "${out}")
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

set(failures "")
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    string(APPEND failures "${what}:\n  got:      [${actual}]\n  expected: [${expected}]\n")
  endif()
endmacro()

# The tree without the rectangles, which the layout decides; the root gets the client area.
function(tree_of dump out_var root_var)
  string(REGEX REPLACE " -?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+\n" "\n" tree "${dump}")
  string(REGEX MATCH "^0 XSkin ROOT 0 0,0,[0-9]+,[0-9]+\n" root "${dump}")
  set(${out_var} "${tree}" PARENT_SCOPE)
  set(${root_var} "${root}" PARENT_SCOPE)
endfunction()

# An expected dump with its rectangles worked out: each {expression} of W and H (the width
# and height of the root's rectangle in dump, the client area) becomes its value.
function(expected_dump file dump out_var)
  file(READ ${file} text)
  if(NOT dump MATCHES "^0 XSkin ROOT 0 0,0,([0-9]+),([0-9]+)\n")
    set(${out_var} "(no root line)" PARENT_SCOPE)
    return()
  endif()
  set(width ${CMAKE_MATCH_1})
  set(height ${CMAKE_MATCH_2})
  string(REGEX MATCHALL "{[^}]*}" expressions "${text}")
  list(REMOVE_DUPLICATES expressions)
  foreach(expression IN LISTS expressions)
    string(REGEX REPLACE "[{}]" "" formula "${expression}")
    string(REPLACE "W" "${width}" formula "${formula}")
    string(REPLACE "H" "${height}" formula "${formula}")
    math(EXPR value "${formula}")
    string(REPLACE "${expression}" "${value}" text "${text}")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

run_viewer(out rc Z:${DATA}/sample --dump)
expect("folder exit code" "${rc}" "0")
tree_of("${out}" tree root)
if(root STREQUAL "" OR root MATCHES "0,0,0,0")
  string(APPEND failures "folder root rectangle is not the client area: [${out}]\n")
endif()
expected_dump(${DATA}/sample_dump.txt "${out}" expected)
expect("folder dump" "${out}" "${expected}")

run_viewer(out rc Z:${DATA}/sample.zip skin.xml --dpi 144 --dump)
expect("archive exit code" "${rc}" "0")
expected_dump(${DATA}/sample_dump_144.txt "${out}" expected)
expect("archive dump at 144 DPI" "${out}" "${expected}")

run_viewer(out rc Z:${DATA}/sample panel.xml --dump)
expect("child document exit code" "${rc}" "0")
tree_of("${out}" tree root)
expect("child document tree" "${tree}" "0 XSkin ROOT 0\n1 GroupBox group 0\n2 CheckBox check 63001\n2 Static note 0\n1 Static ToolTip -1\n")

run_viewer(out rc Z:${DATA}/sample missing.xml --dump)
expect("missing document exit code" "${rc}" "1")
expect("missing document message" "${out}" "Failed to open file Line:0 Col:0 (missing.xml)\n")

# N nested controls fitting their height to the one inside, the innermost 12 pixels high:
# every level is docked at the top, as wide as the window and 12 pixels high. Each control is
# measured once per fitting level above it, so 200 levels lay out at once.
foreach(levels 30 200)
  set(body "")
  set(closing "")
  set(lines "0 XSkin ROOT 0 0,0,{W},{H}\n")
  foreach(level RANGE 1 ${levels})
    string(APPEND body "<Static Height=\"fit2child\">")
    string(APPEND closing "</Static>")
    string(APPEND lines "${level} Static NonameControl-${level} 0 0,0,{W},12\n")
  endforeach()
  math(EXPR leafLevel "${levels} + 1")
  string(APPEND lines "${leafLevel} Static leaf 0 0,0,{W},12\n1 Static ToolTip -1 0,0,0,0\n")
  file(WRITE ${WORK}/nested${levels}/skin.xml
    "<XSkin><Head></Head><Body>${body}<Static Name=\"leaf\" Height=\"12\"/>${closing}</Body></XSkin>\n")
  file(WRITE ${WORK}/nested${levels}_dump.txt "${lines}")
  run_viewer(out rc Z:${WORK}/nested${levels} --dump)
  expect("${levels} nested levels exit code" "${rc}" "0")
  expected_dump(${WORK}/nested${levels}_dump.txt "${out}" expected)
  expect("${levels} nested levels dump" "${out}" "${expected}")
endforeach()

run_viewer(out rc Z:${DATA}/sample --bogus)
expect("bad option exit code" "${rc}" "2")

file(REMOVE ${WORK}/sample.png)
run_viewer(out rc Z:${DATA}/sample --png Z:${WORK}/sample.png)
expect("picture exit code" "${rc}" "0")
if(EXISTS ${WORK}/sample.png)
  file(READ ${WORK}/sample.png signature LIMIT 8 HEX)
  expect("picture signature" "${signature}" "89504e470d0a1a0a")
else()
  string(APPEND failures "no picture was written\n")
endif()

# The client area is the skin's WindowSize exactly, scaled at --dpi, however narrow; and a size
# handler's MoveControl, which the layout runs from its queue, shows in the dump.
function(write_sized_skin folder width height)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/skin.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<XSkin>
<?script SetEventHandler(SKINEVENT_ONSIZE, \"MoveControl(BOX, 7, 9);\"); ?>
  <Head><WindowSize Width=\"${width}\" Height=\"${height}\"/></Head>
  <Body>
    <Static Name=\"page\" Align=\"client\" Color=\"#E0E0E0\">
      <Static Name=\"box\" ID=\"BOX\" Align=\"fixed\" Left=\"2\" Top=\"4\" Width=\"20\" Height=\"10\" Color=\"#FF0000\"/>
    </Static>
  </Body>
</XSkin>
")
endfunction()

# width height dpi: client-width client-height box-left box-top box-right box-bottom
set(sized_cases
  "200 100 96:200 100 7 9 27 19"
  "60 40 96:60 40 7 9 27 19"
  "200 100 144:300 150 7 9 37 24"
  "60 40 144:90 60 7 9 37 24")
foreach(case IN LISTS sized_cases)
  string(REPLACE ":" ";" parts "${case}")
  list(GET parts 0 given)
  list(GET parts 1 wanted)
  string(REPLACE " " ";" given "${given}")
  string(REPLACE " " ";" wanted "${wanted}")
  list(GET given 0 width)
  list(GET given 1 height)
  list(GET given 2 dpi)
  list(GET wanted 0 cw)
  list(GET wanted 1 ch)
  list(GET wanted 2 bl)
  list(GET wanted 3 bt)
  list(GET wanted 4 br)
  list(GET wanted 5 bb)
  set(folder ${WORK}/sized_${width}x${height})
  write_sized_skin(${folder} ${width} ${height})
  run_viewer(out rc Z:${folder} --dpi ${dpi} --dump)
  expect("${width} x ${height} at ${dpi} DPI exit code" "${rc}" "0")
  # The box's number is the one given to an ID the skin names without an ID file.
  string(REGEX REPLACE "\n2 Static box [0-9]+ " "\n2 Static box ID " out "${out}")
  expect("${width} x ${height} at ${dpi} DPI dump" "${out}"
    "0 XSkin ROOT 0 0,0,${cw},${ch}\n1 Static page 0 0,0,${cw},${ch}\n2 Static box ID ${bl},${bt},${br},${bb}\n1 Static ToolTip -1 0,0,0,0\n")
endforeach()

# The launcher's own skin, with its tab bar and item list, at 96 and 144 DPI: one tab of the
# default group (its name and the "+" of the add area; the indicator under the name) in a bar
# as wide as they need, and the list's hint in the middle of the empty list. The pictures are
# read by the launcher tests' screenshot reader (SHOT_PY).
foreach(dpi 96 144)
  math(EXPR row "8 * ${dpi} / 96")
  math(EXPR bar "36 * ${dpi} / 96")
  file(REMOVE ${WORK}/launcher_${dpi}.png)
  run_viewer(out rc Z:${LAUNCHER_SKIN} skin.xml --dpi ${dpi} --png Z:${WORK}/launcher_${dpi}.png)
  expect("launcher skin at ${dpi} DPI exit code" "${rc}" "0")
  execute_process(COMMAND python3 ${SHOT_PY} tabs ${WORK}/launcher_${dpi}.png ${row} ${bar}
    OUTPUT_VARIABLE tabs ERROR_VARIABLE tabs_err)
  if(NOT tabs MATCHES "^strip ([0-9]+) ([0-9]+) names ([0-9]+) ([0-9]+) indicator ([0-9]+) ([0-9]+)\n$")
    string(APPEND failures "launcher skin at ${dpi} DPI: not one tab and the add area: [${tabs}${tabs_err}]\n")
    continue()
  endif()
  set(strip_right_${dpi} ${CMAKE_MATCH_2})
  math(EXPR centre "(${CMAKE_MATCH_5} + ${CMAKE_MATCH_6}) / 2 - ${CMAKE_MATCH_3}")
  if(centre LESS -3 OR centre GREATER 3)
    string(APPEND failures "launcher skin at ${dpi} DPI: the indicator is not under the tab: [${tabs}]\n")
  endif()
  # The hint is centred in the list, which fills the 480-pixel picture below the title bar.
  math(EXPR top "(${bar} + 480) / 2 - 30 * ${dpi} / 96")
  math(EXPR bottom "(${bar} + 480) / 2 + 30 * ${dpi} / 96")
  execute_process(COMMAND python3 ${SHOT_PY} ink ${WORK}/launcher_${dpi}.png FFFFFF 0 ${top} 640 ${bottom}
    OUTPUT_VARIABLE ink)
  if(NOT ink MATCHES "^ink [1-9]")
    string(APPEND failures "launcher skin at ${dpi} DPI: no hint in the empty list: [${ink}]\n")
  endif()
endforeach()
# The bar fits its tab at each DPI: 144 DPI makes it half as wide again (a pixel of rounding).
if(DEFINED strip_right_96 AND DEFINED strip_right_144)
  math(EXPR scaled "${strip_right_96} * 3 / 2 - ${strip_right_144}")
  if(scaled LESS -2 OR scaled GREATER 2)
    string(APPEND failures "the tab bar does not scale: ${strip_right_96} at 96 DPI, ${strip_right_144} at 144\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "skinview: the sample skin behaved")
