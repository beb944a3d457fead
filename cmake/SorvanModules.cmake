# Helpers shared by every module, test suite and benchmark.

# Adds every direct sub-folder of Root that has a CMakeLists.txt, in name order.
function(sorvan_add_subdirectories Root)
	file(GLOB Children LIST_DIRECTORIES true RELATIVE "${Root}" "${Root}/*")
	list(SORT Children)
	foreach(Child IN LISTS Children)
		if(EXISTS "${Root}/${Child}/CMakeLists.txt")
			add_subdirectory("${Root}/${Child}")
		endif()
	endforeach()
endfunction()

# sorvan_add_module(Name [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One static library per module: Private/*.cpp, Public/ as the include root other modules see,
# Private/ visible to the module itself only.
function(sorvan_add_module Name)
	cmake_parse_arguments(Arg "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
	file(GLOB_RECURSE Sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Private/*.cpp")
	add_library(${Name} STATIC ${Sources})
	target_include_directories(${Name}
		PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Public"
		PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Private")
	target_link_libraries(${Name} PUBLIC ${Arg_PUBLIC_DEPS} PRIVATE ${Arg_PRIVATE_DEPS})
endfunction()

# sorvan_add_test(Name LABELS label... SOURCES file... DEPS target...)
# One GoogleTest executable per test area, registered with ctest under its labels.
function(sorvan_add_test Name)
	cmake_parse_arguments(Arg "" "" "LABELS;SOURCES;DEPS" ${ARGN})
	add_executable(${Name} ${Arg_SOURCES})
	target_link_libraries(${Name} PRIVATE ${Arg_DEPS} SorvanTestSupport SorvanTestMain GTest::gtest GTest::gmock Threads::Threads)
	target_compile_definitions(${Name} PRIVATE
		SORVAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
		SORVAN_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
	# Every test sees the exact text assertions, and EXPECT_EQ on texts does not compile.
	target_compile_options(${Name} PRIVATE -include "${CMAKE_SOURCE_DIR}/Tests/Support/SorvanTestStrings.h")
	add_test(NAME ${Name} COMMAND ${Name} --gtest_brief=1)
	# The limit only catches a hung suite: a busy two-core machine runs the longest ones for minutes.
	set_tests_properties(${Name} PROPERTIES LABELS "${Arg_LABELS}" TIMEOUT 1500)
endfunction()

# sorvan_add_benchmark(Name SOURCES file... DEPS target...)
function(sorvan_add_benchmark Name)
	cmake_parse_arguments(Arg "" "" "SOURCES;DEPS" ${ARGN})
	add_executable(${Name} ${Arg_SOURCES})
	target_link_libraries(${Name} PRIVATE ${Arg_DEPS} benchmark::benchmark Threads::Threads)
	target_compile_definitions(${Name} PRIVATE SORVAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# Runs a benchmark binary as a test of its own (label "benchmark"): its figures are printed with the
# test's output (ctest -L benchmark -V), and a crash or a hang fails the run.
function(sorvan_run_benchmark_as_test Name)
	add_test(NAME ${Name} COMMAND ${Name})
	set_tests_properties(${Name} PROPERTIES LABELS "benchmark" TIMEOUT 1800 COST 900)
endfunction()
