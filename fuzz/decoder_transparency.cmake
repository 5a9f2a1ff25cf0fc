# The decoder's own readers of single-colour transparency: a grey PNG's key, XPM's "None", an
# ILBM's transparent colour and a TGA's 16-bit palette attribute bit.
if(TARGET vistrel-decoder)
    find_path(FUZZ_FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
    find_library(FUZZ_FREEIMAGE_LIBRARY freeimage REQUIRED)
    vistrel_add_fuzzer(fuzz_decoder_transparency
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoder_transparency_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/formats/freeimage/decoder_transparency.cpp
        LIBS ${FUZZ_FREEIMAGE_LIBRARY})
    target_include_directories(fuzz_decoder_transparency PRIVATE ${CMAKE_SOURCE_DIR}
        ${FUZZ_FREEIMAGE_INCLUDE_DIR})
endif()
