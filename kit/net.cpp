// The network library a module may name as needed. Quorvels imports nothing
// from it, so it is empty here.
