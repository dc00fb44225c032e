# Image loading tests: load requests, type detection, EXIF, ICC colour management, the loading
# pipeline, the PNG and JPEG adapters and a sweep of damaged files. Fixtures are made at test
# time with libpng, libjpeg and lcms2.
tovik_test(image_codecs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/codec_test_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_load_request.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_image_type.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_exif.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_icc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_resampler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_pipeline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_png.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_jpeg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_codec_sweep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_imgconv.cpp
  LINK tovik_image PNG::PNG JPEG::JPEG ZLIB::ZLIB lcms2)
# The tool's tests run tools/imgconv's program.
add_dependencies(image_codecs_tests imgconv)
target_compile_definitions(image_codecs_tests PRIVATE IMGCONV_EXE="$<TARGET_FILE:imgconv>")
