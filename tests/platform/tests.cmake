# The archive tests run the vfspack tool end to end: build it with them.
add_dependencies(test_platform vfspack)
