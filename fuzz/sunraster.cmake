# The Sun raster decoder, fed the file's bytes.
if(TARGET vistrel_sunraster)
    vistrel_add_fuzzer(fuzz_sunraster
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/sunraster_fuzz.cpp
        LIBS vistrel_sunraster Qt6::Core)
endif()
