# The decoder's own readers of tags in file bytes: a TIFF directory's or JPEG Exif block's
# orientation, and an ICC profile's tone curve.
if(TARGET vistrel-decoder)
    find_path(FUZZ_FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
    find_library(FUZZ_FREEIMAGE_LIBRARY freeimage REQUIRED)
    vistrel_add_fuzzer(fuzz_decoder_tags
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoder_tags_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/formats/freeimage/decoder_display.cpp
                ${CMAKE_SOURCE_DIR}/formats/freeimage/decoder_float.cpp
                ${CMAKE_SOURCE_DIR}/formats/float_display/float_display.cpp
        LIBS ${FUZZ_FREEIMAGE_LIBRARY})
    target_include_directories(fuzz_decoder_tags PRIVATE ${CMAKE_SOURCE_DIR}
        ${FUZZ_FREEIMAGE_INCLUDE_DIR})
endif()
