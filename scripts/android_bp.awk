# Reads Android.bp as Soong would for one property of one module: the values
# of its defaults (in order, recursively), then its own, each followed by the
# module's target-specific values (target: { TARGET: { ... } }).
#
#   awk -f scripts/android_bp.awk -v module=NAME -v target=android|host \
#       -v prop=srcs Android.bp                 one value a line
#   awk -f scripts/android_bp.awk -v list=modules Android.bp
#                                               "TYPE NAME", one module a line
#
# Only the part of the Blueprint language this project writes is accepted:
# modules of properties whose values are strings, booleans, integers, lists
# of strings and nested maps. Anything else (variables, "+", globs in srcs,
# exclude_srcs, an unknown module or default) stops with a message and exit
# status 2, so that a reader of a richer file never answers with a partial
# list.

function fail(msg) {
    printf "android_bp: %s: %s\n", FILENAME_SEEN, msg > "/dev/stderr"
    failed = 1
    exit 2
}

# ---- tokens: IDENT, STRING, NUMBER, punctuation, EOF ------------------------

function skip_blank(   c, e) {
    while (pos <= len) {
        c = substr(src, pos, 1)
        if (c == " " || c == "\t" || c == "\n" || c == "\r") {
            pos++
        } else if (substr(src, pos, 2) == "//") {
            e = index(substr(src, pos), "\n")
            pos = e ? pos + e : len + 1
        } else if (substr(src, pos, 2) == "/*") {
            e = index(substr(src, pos + 2), "*/")
            if (!e) fail("unterminated comment")
            pos = pos + 2 + e + 1
        } else {
            return
        }
    }
}

function advance(   c, start, v) {
    skip_blank()
    if (pos > len) { tok = "EOF"; val = ""; return }
    c = substr(src, pos, 1)
    if (c ~ /[A-Za-z_]/) {
        start = pos
        while (pos <= len && substr(src, pos, 1) ~ /[A-Za-z0-9_]/) pos++
        tok = "IDENT"; val = substr(src, start, pos - start)
    } else if (c ~ /[0-9-]/) {
        start = pos
        pos++
        while (pos <= len && substr(src, pos, 1) ~ /[0-9]/) pos++
        tok = "NUMBER"; val = substr(src, start, pos - start)
    } else if (c == "\"") {
        pos++
        v = ""
        while (1) {
            if (pos > len) fail("unterminated string")
            c = substr(src, pos, 1)
            if (c == "\n") fail("newline in a string")
            if (c == "\"") { pos++; break }
            if (c == "\\") { pos++; c = substr(src, pos, 1) }
            v = v c
            pos++
        }
        tok = "STRING"; val = v
    } else if (index("{}[]:,", c)) {
        pos++
        tok = c; val = c
    } else {
        fail("unexpected '" c "' (only modules of literal values are read)")
    }
}

function expect(t) {
    if (tok != t) fail("expected '" t "', found '" val "'")
    advance()
}

# ---- values, kept per module as "module SUBSEP path" -> lines --------------

function emit(path, v,   key, seen) {
    key = cur SUBSEP path
    # tested apart: some awks create the element before the value is read
    seen = key in values
    values[key] = seen ? values[key] "\n" v : v
    if (path == "name") {
        if (v in module_index) fail("module " v " is defined twice")
        module_index[v] = cur
    }
    if (path ~ /(^|\.)exclude_srcs$/) fail("exclude_srcs is not read")
    if (path ~ /(^|\.)srcs$/ && v ~ /[*?]/) fail("globs in srcs are not read: " v)
}

function parse_value(path) {
    if (tok == "STRING" || tok == "NUMBER") {
        emit(path, val); advance()
    } else if (tok == "IDENT") {
        if (val != "true" && val != "false") fail("variables are not read: " val)
        emit(path, val); advance()
    } else if (tok == "[") {
        advance()
        while (tok != "]") {
            if (tok != "STRING") fail("lists of strings only, in " path)
            emit(path, val); advance()
            if (tok == ",") advance(); else if (tok != "]") fail("expected ',' or ']' in " path)
        }
        advance()
    } else if (tok == "{") {
        advance()
        parse_properties(path)
        expect("}")
    } else {
        fail("unexpected '" val "' as the value of " path)
    }
}

function parse_properties(prefix,   name) {
    while (tok == "IDENT") {
        name = val
        advance()
        expect(":")
        parse_value(prefix == "" ? name : prefix "." name)
        if (tok == ",") advance(); else break
    }
}

# ---- resolution ------------------------------------------------------------

function print_lines(key) {
    if (key in values) print values[key]
}

function resolve(m, depth,   n, i, names) {
    if (depth > 16) fail("defaults nest too deep (a cycle?)")
    if ((m SUBSEP "defaults") in values) {
        n = split(values[m SUBSEP "defaults"], names, "\n")
        for (i = 1; i <= n; i++) {
            if (!(names[i] in module_index)) fail("no module " names[i] " (a default of " values[m SUBSEP "name"] ")")
            resolve(module_index[names[i]], depth + 1)
        }
    }
    print_lines(m SUBSEP prop)
    print_lines(m SUBSEP "target." target "." prop)
}

{ text = text $0 "\n"; FILENAME_SEEN = FILENAME }

END {
    if (failed) exit 2
    src = text; len = length(src); pos = 1; count = 0
    advance()
    while (tok != "EOF") {
        if (tok != "IDENT") fail("expected a module type, found '" val "'")
        type = val
        advance()
        if (tok != "{") fail("expected '{' after " type " (assignments are not read)")
        advance()
        cur = ++count
        module_type[cur] = type
        parse_properties("")
        expect("}")
        if (!((cur SUBSEP "name") in values)) fail("a " type " without a name")
    }
    if (list == "modules") {
        for (i = 1; i <= count; i++) print module_type[i], values[i SUBSEP "name"]
        exit 0
    }
    if (module == "" || prop == "" || target == "") fail("set module, target and prop (or list=modules)")
    if (!(module in module_index)) fail("no module " module)
    resolve(module_index[module], 0)
}
