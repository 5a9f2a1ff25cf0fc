# The PCX decoder, fed the file's bytes.
if(TARGET vistrel_pcx)
    vistrel_add_fuzzer(fuzz_pcx
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/pcx_fuzz.cpp
        LIBS vistrel_pcx Qt6::Core)
endif()
