set(QUORVELS_SOURCE_LISTS CORE WEB_HOST)
set(QUORVELS_CORE_SOURCES host/core/Gone.cpp)
set(QUORVELS_WEB_HOST_SOURCES host/web/Page.cpp host/x11/Window.cpp)
