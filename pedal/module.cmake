# The pedal's tests run brontle-virtual-pedal on its pseudo-terminal: build
# the program whenever they are built.  Deferred, since the test targets are
# made after the modules are read.
function(brontle_pedal_tests_need_program)
  if(TARGET test_pedal AND TARGET brontle-virtual-pedal)
    add_dependencies(test_pedal brontle-virtual-pedal)
  endif()
endfunction()
cmake_language(DEFER CALL brontle_pedal_tests_need_program)
