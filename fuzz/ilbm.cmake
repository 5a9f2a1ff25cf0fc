# The ILBM decoder, fed the file's bytes.
if(TARGET vistrel_ilbm)
    vistrel_add_fuzzer(fuzz_ilbm
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ilbm_fuzz.cpp
        LIBS vistrel_ilbm Qt6::Core)
endif()
