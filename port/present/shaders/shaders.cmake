# The presenter's shaders: GLSL compiled at build time to SPIR-V by
# glslangValidator and from that SPIR-V to Metal shading language by
# spirv-cross, all four embedded in the port library as byte arrays.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_CROSS spirv-cross REQUIRED)

set(_shader_dir ${CMAKE_CURRENT_LIST_DIR})
set(_out ${CMAKE_BINARY_DIR}/port/shaders)
file(MAKE_DIRECTORY ${_out})
set(_embedded)
foreach(stage vert frag)
  set(_src ${_shader_dir}/present.${stage})
  add_custom_command(
    OUTPUT ${_out}/present_${stage}.spv ${_out}/present_${stage}.msl
    COMMAND ${GLSLANG_VALIDATOR} -V --quiet -o ${_out}/present_${stage}.spv ${_src}
    COMMAND ${SPIRV_CROSS} --msl --output ${_out}/present_${stage}.msl ${_out}/present_${stage}.spv
    DEPENDS ${_src}
    COMMENT "Compiling present.${stage}"
    VERBATIM)
  list(APPEND _embedded ${_out}/present_${stage}.spv ${_out}/present_${stage}.msl)
endforeach()

add_custom_command(
  OUTPUT ${_out}/present_shaders.cpp
  COMMAND ${CMAKE_COMMAND} -DOUT=${_out}/present_shaders.cpp
    -DVERT_SPIRV=${_out}/present_vert.spv -DFRAG_SPIRV=${_out}/present_frag.spv
    -DVERT_MSL=${_out}/present_vert.msl -DFRAG_MSL=${_out}/present_frag.msl
    -P ${_shader_dir}/embed.cmake
  DEPENDS ${_embedded} ${_shader_dir}/embed.cmake
  VERBATIM)
target_sources(port PRIVATE ${_out}/present_shaders.cpp)
