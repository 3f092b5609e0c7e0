# tovalen_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [LABELS <l...>] [PRIVATE_NETWORK])
#
# Builds one QtTest executable and registers it with CTest. Every test runs on
# the offscreen platform with a private 0700 XDG_RUNTIME_DIR and a timeout, so
# widget tests work without a display and never hang CI. PRIVATE_NETWORK runs the test in a network namespace
# of its own with only loopback (tests that start a real LAN manager); without root it is skipped, saying why.
set(TOVALEN_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/xdg-runtime")
file(MAKE_DIRECTORY "${TOVALEN_TEST_RUNTIME_DIR}")
file(CHMOD "${TOVALEN_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(tovalen_add_test name)
  cmake_parse_arguments(T "PRIVATE_NETWORK" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tovalen_common_cfg Qt6::Test ${T_LIBS})
  if(T_PRIVATE_NETWORK)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/support/tethering/in-private-network.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${TOVALEN_TEST_RUNTIME_DIR};QT_LOGGING_RULES=qt.qpa.*=false"
    # No test reaches the desktop's keyring; those that need one start their own (tovalen_add_keyring_test).
    ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=unset:")
endfunction()

# tovalen_add_keyring_test(<name> <test target>)
#
# Runs an already built test once more against a keyring of its own: a private session bus and a
# gnome-keyring-daemon unlocked with a throwaway password, in a fresh HOME. TOVALEN_TEST_KEYRING=1 tells the
# test which expectations hold. Skipped, saying why, where the daemon or dbus-run-session is missing.
function(tovalen_add_keyring_test name target)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-private-keyring.sh $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 180
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;TOVALEN_TEST_KEYRING=1")
endfunction()
