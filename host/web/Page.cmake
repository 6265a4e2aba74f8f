cmake_minimum_required(VERSION 3.20)
# Puts the page together: the HTML template with the page's script and the
# module loader either inlined (KIND single) or beside it (KIND split). The
# split page is also an installable app: a manifest, its icons and a service
# worker that keeps it working offline.
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
if(KIND STREQUAL single)
  file(READ ${CORE} core)
  # Inside a script element only "</script" ends it early.
  string(REPLACE "</script" "<\\/script" core "${core}")
  set(core_element "<script>\n${core}\n</script>")
  # The WebAssembly gzipped, as base64 in an element no browser runs, for
  # the page to decode, inflate and compile while the loader is read; the
  # loader's own copy is not used. Gzipped, the page is half the size: the
  # browser reads less before the first script runs.
  get_filename_component(core_dir ${CORE} DIRECTORY)
  get_filename_component(core_name ${CORE} NAME_WE)
  execute_process(COMMAND gzip -9 -n -c ${core_dir}/${core_name}.wasm
    COMMAND base64 -w0
    OUTPUT_VARIABLE wasm RESULTS_VARIABLE failed)
  if(NOT failed STREQUAL "0;0" OR wasm STREQUAL "")
    message(FATAL_ERROR "cannot read ${core_dir}/${core_name}.wasm")
  endif()
  set(wasm_element "<script type=\"application/gzip\" id=\"quorvels-wasm\">${wasm}</script>")
  execute_process(COMMAND base64 -w0 ${ICONS}/icon-32.png OUTPUT_VARIABLE favicon
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read ${ICONS}/icon-32.png")
  endif()
  set(head "<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"data:image/png;base64,${favicon}\">")
else()
  get_filename_component(dir ${OUT} DIRECTORY)
  get_filename_component(core_dir ${CORE} DIRECTORY)
  get_filename_component(core_name ${CORE} NAME_WE)
  file(MAKE_DIRECTORY ${dir})
  set(files ${CORE} ${core_dir}/${core_name}.wasm ${ICONS}/icon-32.png ${ICONS}/icon-192.png
      ${ICONS}/icon-512.png)
  file(COPY ${files} DESTINATION ${dir})
  set(core_element "<script src=\"${core_name}.js\"></script>")
  set(wasm_element "")
  set(head "<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"icon-32.png\">\n<link rel=\"manifest\" href=\"manifest.webmanifest\">\n<meta name=\"theme-color\" content=\"#000000\">")
  file(WRITE ${dir}/manifest.webmanifest.part "{
  \"name\": \"Quorvels\",
  \"short_name\": \"Quorvels\",
  \"description\": \"Drifting, turning, pulsing blooms of kite-shaped petals with colour trails\",
  \"start_url\": \"./\",
  \"scope\": \"./\",
  \"display\": \"fullscreen\",
  \"background_color\": \"#000000\",
  \"theme_color\": \"#000000\",
  \"icons\": [
    { \"src\": \"icon-32.png\", \"sizes\": \"32x32\", \"type\": \"image/png\" },
    { \"src\": \"icon-192.png\", \"sizes\": \"192x192\", \"type\": \"image/png\" },
    { \"src\": \"icon-512.png\", \"sizes\": \"512x512\", \"type\": \"image/png\", \"purpose\": \"any\" }
  ]
}
")
  file(RENAME ${dir}/manifest.webmanifest.part ${dir}/manifest.webmanifest)
  # The worker's cache is named after everything it keeps.
  set(digest "${VERSION}")
  foreach(f ${files} ${TEMPLATE} ${SCRIPT} ${WORKER})
    file(SHA256 ${f} sum)
    string(APPEND digest ${sum})
  endforeach()
  string(SHA256 digest "${digest}")
  string(SUBSTRING ${digest} 0 16 digest)
  file(READ ${WORKER} worker)
  string(REPLACE "@CACHE@" "${VERSION}-${digest}" worker "${worker}")
  string(REPLACE "@FILES@" "'./', 'index.html', '${core_name}.js', '${core_name}.wasm', 'manifest.webmanifest', 'icon-32.png', 'icon-192.png', 'icon-512.png'" worker "${worker}")
  file(WRITE ${dir}/worker.js.part "${worker}")
  file(RENAME ${dir}/worker.js.part ${dir}/worker.js)
endif()
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "@VERSION@" "${VERSION}" script "${script}")
# The seed's range, as the C++ front ends read it.
file(STRINGS ${REQUEST} request REGEX "kSeed(Lowest|Highest|Expected)")
foreach(line IN LISTS request)
  if(line MATCHES "kSeed(Lowest|Highest) = ([0-9]+);")
    string(TOUPPER "${CMAKE_MATCH_1}" which)
    string(REPLACE "@SEED_${which}@" "${CMAKE_MATCH_2}" script "${script}")
  elseif(line MATCHES "kSeedExpected\\[\\] = \"([^\"]+)\";")
    string(REPLACE "@SEED_EXPECTED@" "${CMAKE_MATCH_1}" script "${script}")
  endif()
endforeach()
if(script MATCHES "@SEED_")
  message(FATAL_ERROR "Page.cmake: no seed range read from ${REQUEST}")
endif()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@HEAD@" "${head}" page "${page}")
string(REPLACE "@WASM@" "${wasm_element}" page "${page}")
string(REPLACE "@CORE@" "${core_element}" page "${page}")
string(REPLACE "@SCRIPT@" "<script>\n${script}</script>" page "${page}")
# Written whole or not at all.
file(WRITE ${OUT}.part "${page}")
file(RENAME ${OUT}.part ${OUT})
