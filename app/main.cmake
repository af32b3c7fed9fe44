# The application's executable, vt_app (app/main.cpp). Included from
# app/CMakeLists.txt after the area folders, so that their libraries exist.
# Without Qt (no kit_render) there is nothing to show and no executable.
if(TARGET kit_render AND TARGET app_foundation AND TARGET app_wiring)
  add_executable(vt_app ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_include_directories(vt_app PRIVATE ${VT_ROOT})
  target_link_libraries(vt_app PRIVATE app_wiring app_foundation kit_render Threads::Threads)
  play_plugins_beside(vt_app)
endif()
