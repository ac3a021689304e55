// filled in with its module
