# The page in build/web/: the module (snow.js, snow.wasm), the codecs
# (snow-codecs.js, bundled from npm's pako and fast-png), the page's own
# script and index.html, and the single-file page that opens from file://.
set(SNOW_WEB_OUT ${CMAKE_BINARY_DIR})
set(SNOW_WEB_NODE_MODULES ${CMAKE_CURRENT_SOURCE_DIR}/node_modules)
if(NOT EXISTS ${SNOW_WEB_NODE_MODULES}/fast-png/package.json)
  message(FATAL_ERROR "web/node_modules is missing: run `npm ci --prefix web` (scripts/test.sh does)")
endif()

add_executable(snow-web snow_web.cpp snow_web_tuning.cpp snow_web_checkpoints.cpp snow_web_carry.cpp
  snow_web_gif.cpp snow_web_pack.cpp snow_web_outlines.cpp snow_web_presets.cpp snow_web_readouts.cpp
  snow_web_preset_images.cpp snow_web_file_modes.cpp
  snow_web_frame_png.cpp snow_web_archive_folder.cpp)
target_compile_options(snow-web PRIVATE ${SNOW_WARNINGS})
target_link_libraries(snow-web PRIVATE snow_linked_filter snow_filter_linked snow_preview_play snow_web_tuning_json
  snow_preview_gif snow_packer_core snow_web_panel_json)
set(SNOW_WEB_EXPORTS
  _malloc _free _snow_web_open _snow_web_frame _snow_web_width _snow_web_height _snow_web_next_line
  _snow_web_last_cost_ms _snow_web_scene_length _snow_web_frame_rgba _snow_web_report _snow_web_read_png _snow_web_png_info _snow_web_pack_png
  _snow_web_record_size _snow_web_frame_interval_ms
  _snow_web_tuning_open _snow_web_tuning_values _snow_web_tuning_set _snow_web_tuning_undo _snow_web_tuning_redo
  _snow_web_tuning_text _snow_web_tuning_mark_saved _snow_web_tuning_replace
  _snow_web_tuning_answer _snow_web_tuning_answer_size
  _snow_web_play_edited _snow_web_replay_started_from
  _snow_web_checkpoint_frames _snow_web_checkpoint_count _snow_web_checkpoint_bytes
  _snow_web_carry _snow_web_carry_text _snow_web_carry_text_size _snow_web_carry_not_carried
  _snow_web_gif_start _snow_web_gif_add _snow_web_gif_part _snow_web_gif_indices _snow_web_gif_colours
  _snow_web_gif_error _snow_web_gif_end
  _snow_web_pack_run _snow_web_pack_printed _snow_web_pack_shapes _snow_web_pack_alpha_sources
  _snow_web_pack_size_limit _snow_web_pack_usage _snow_web_encode_png _snow_web_encoded_size
  _snow_web_outlines _snow_web_outline_press _snow_web_outline_move _snow_web_outline_release
  _snow_web_outline_cancel _snow_web_mask_alpha _snow_web_mask_size _snow_web_presets _snow_web_preset_apply
  _snow_web_preset_said _snow_web_readouts _snow_web_preset_images
  _snow_web_frame_png _snow_web_frame_png_size _snow_web_frame_png_error
  _snow_web_archive_folder)
list(JOIN SNOW_WEB_EXPORTS "," SNOW_WEB_EXPORT_LIST)
target_link_options(snow-web PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=SnowModule -sENVIRONMENT=web,worker
  -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0
  "-sEXPORTED_FUNCTIONS=${SNOW_WEB_EXPORT_LIST}"
  "-sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,stringToUTF8,lengthBytesUTF8")
set_target_properties(snow-web PROPERTIES OUTPUT_NAME snow SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${SNOW_WEB_OUT})
# The recipes, offered as presets, in the module's file system under
# /presets (their archive "../images" is then /images, which no scene uses).
file(GLOB SNOW_WEB_RECIPES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scenes/recipes/*.scene)
target_link_options(snow-web PRIVATE "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/scenes/recipes@/presets")
set_property(TARGET snow-web APPEND PROPERTY LINK_DEPENDS ${SNOW_WEB_RECIPES})
# Their flakes, made in the module by the packer with the native build's
# words (snow_web_preset_images.cpp) where their archive points, when a
# preset needs them.
include(${PROJECT_SOURCE_DIR}/cmake/scene_flakes.cmake)
list(JOIN SNOW_SCENE_FLAKES " " SNOW_RECIPE_FLAKE_WORDS)
set_property(SOURCE snow_web_preset_images.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS "SNOW_RECIPE_FLAKES=\"${SNOW_RECIPE_FLAKE_WORDS}\"")

# The codecs, one script that sets globalThis.SnowCodecs.
set(SNOW_WEB_ESBUILD ${SNOW_WEB_NODE_MODULES}/.bin/esbuild)
add_custom_command(OUTPUT ${SNOW_WEB_OUT}/snow-codecs.js
  COMMAND ${SNOW_WEB_ESBUILD} ${CMAKE_CURRENT_SOURCE_DIR}/src/codecs.js --bundle --format=iife --minify
          --log-level=warning --outfile=${SNOW_WEB_OUT}/snow-codecs.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/codecs.js ${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the page's codecs")
add_custom_target(snow_web_codecs ALL DEPENDS ${SNOW_WEB_OUT}/snow-codecs.js)

# The exports' codecs (omggif and mediabunny), one script for the worker
# that sets globalThis.SnowExportCodecs.
add_custom_command(OUTPUT ${SNOW_WEB_OUT}/snow-export-codecs.js
  COMMAND ${SNOW_WEB_ESBUILD} ${CMAKE_CURRENT_SOURCE_DIR}/src/export_codecs.js --bundle --format=iife
          --minify --log-level=warning --outfile=${SNOW_WEB_OUT}/snow-export-codecs.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/export_codecs.js ${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the exports' codecs")
add_custom_target(snow_web_export_codecs ALL DEPENDS ${SNOW_WEB_OUT}/snow-export-codecs.js)

# The page's own files, copied beside the module; the panel's outlines,
# presets and readouts are scripts of their own.
foreach(page_file index.html page.js worker.js saving.js exports.js worker_exports.js pack.js pack_worker.js
        outlines.js presets.js readouts.js)
  set(out_name ${page_file})
  if(NOT page_file STREQUAL "index.html")
    string(REPLACE ".js" "" out_stem ${page_file})
    string(REPLACE "_" "-" out_stem ${out_stem})
    set(out_name snow-${out_stem}.js)
  endif()
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/page/${page_file} ${SNOW_WEB_OUT}/${out_name} COPYONLY)
endforeach()

# The single-file page, for authors who open it from disk.
add_custom_command(OUTPUT ${SNOW_WEB_OUT}/snow-studio.html
  COMMAND ${SNOW_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/page/single_file.mjs ${SNOW_WEB_OUT} ${SNOW_WEB_OUT}/snow-studio.html
  DEPENDS snow-web snow_web_codecs snow_web_export_codecs ${CMAKE_CURRENT_SOURCE_DIR}/page/single_file.mjs
          ${CMAKE_CURRENT_SOURCE_DIR}/page/outlines.js ${CMAKE_CURRENT_SOURCE_DIR}/page/presets.js
          ${CMAKE_CURRENT_SOURCE_DIR}/page/readouts.js
          ${CMAKE_CURRENT_SOURCE_DIR}/page/index.html ${CMAKE_CURRENT_SOURCE_DIR}/page/page.js
          ${CMAKE_CURRENT_SOURCE_DIR}/page/worker.js ${CMAKE_CURRENT_SOURCE_DIR}/page/saving.js
          ${CMAKE_CURRENT_SOURCE_DIR}/page/exports.js ${CMAKE_CURRENT_SOURCE_DIR}/page/worker_exports.js
          ${CMAKE_CURRENT_SOURCE_DIR}/page/pack.js ${CMAKE_CURRENT_SOURCE_DIR}/page/pack_worker.js
  COMMENT "Writing the single-file page")
add_custom_target(snow_web_single_file ALL DEPENDS ${SNOW_WEB_OUT}/snow-studio.html)
