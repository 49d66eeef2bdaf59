// The least a process that reads a JSON document costs: start, read the file
// into a padded buffer, parse it into simdjson's DOM, exit. The baseline of
// the tool's whole-process reads (scripts/run-process-benchmarks).
#include <simdjson.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: process_parse_file FILE\n", stderr);
    return 2;
  }
  simdjson::padded_string bytes;
  if (simdjson::padded_string::load(argv[1]).get(bytes)) return 1;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(bytes).get(root)) return 1;
  return root.is_object() ? 0 : 1;
}
