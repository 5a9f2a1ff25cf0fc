# The DirectDraw surface decoder for block-compressed pictures, fed the file's bytes.
if(TARGET vistrel_dds)
    vistrel_add_fuzzer(fuzz_dds
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/dds_fuzz.cpp
        LIBS vistrel_dds Qt6::Core)
endif()
