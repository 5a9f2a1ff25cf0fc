# The DirectDraw surface codec, fed the file's bytes through a memory stream.
if(TARGET vistrel_dds)
    vistrel_add_fuzzer(fuzz_dds
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/dds_fuzz.cpp
        LIBS vistrel_dds Qt6::Core)
endif()
