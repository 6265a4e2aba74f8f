// The system library every module names as needed. On Linux the C library
// provides what it would, so it is empty here.
