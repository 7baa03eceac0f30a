# lumbra_kernel_text(<target> <output file>): a target that keeps <output file> the stitched kernel
# text of pipeline/kernel (see StitchKernelText.cmake), rebuilt when any kernel header changes or
# a header is added.
function(lumbra_kernel_text target output)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/pipeline/kernel/*.h)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/gpu/StitchKernelText.cmake
    DEPENDS ${headers} ${CMAKE_SOURCE_DIR}/gpu/StitchKernelText.cmake
    COMMENT "Stitching the kernel text"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
