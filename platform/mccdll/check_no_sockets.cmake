# Fails when any of LIBS (a ;-list of shared libraries) imports a network call.
foreach(_lib ${LIBS})
  execute_process(COMMAND nm -D --undefined-only ${_lib}
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${_lib}")
  endif()
  foreach(_sym socket connect bind sendto getaddrinfo gethostbyname)
    if(_out MATCHES "[ \t]U[ \t]+${_sym}(@|\n|$)")
      message(FATAL_ERROR "${_lib} imports ${_sym}")
    endif()
  endforeach()
  message(STATUS "${_lib}: no network imports")
endforeach()
