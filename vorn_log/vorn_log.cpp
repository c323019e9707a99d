// The logger; see log.hpp.
