# galvertine_embed_scripts(<module>), called after galvertine_module(<module>), embeds the module's page scripts.
#
# Every file under src/<module>/js/ with a default export is joined with the fragments it imports (see join-script.js)
# into one function expression, printed without comments or layout by esbuild, which scripts/setup installs with the
# other npm packages. "<module>/embedded_scripts.h" declares them: js/scroll_step.js is
# galvertine::<module>::js::kScrollStep, a browser_assets::EmbeddedScript whose text holds the process's container symbol.

find_program(GALVERTINE_NODE node REQUIRED)

# Every module's "embedded_scripts.h", for tools that read the sources without building them.
add_custom_target(embedded_scripts)

function(galvertine_embed_scripts module)
  set(tools "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(include_root "${CMAKE_CURRENT_BINARY_DIR}/generated")
  set(output "${include_root}/${module}")
  # A script may import fragments of the modules below its own.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.js")

  add_custom_command(
    OUTPUT "${output}/embedded_scripts.h" "${output}/embedded_scripts.cpp"
    COMMAND "${GALVERTINE_NODE}" "${tools}/embed-scripts.js" ${module} "${CMAKE_CURRENT_SOURCE_DIR}/js" "${output}"
    DEPENDS ${sources} "${tools}/embed-scripts.js" "${tools}/join-script.js"
    COMMENT "Embedding the page scripts of ${module}"
    VERBATIM)
  add_custom_target(${module}_scripts DEPENDS "${output}/embedded_scripts.h")
  add_dependencies(embedded_scripts ${module}_scripts)
  add_dependencies(${module} ${module}_scripts)
  target_sources(${module} PRIVATE "${output}/embedded_scripts.h" "${output}/embedded_scripts.cpp")
  target_include_directories(${module} PUBLIC "${include_root}")
endfunction()
