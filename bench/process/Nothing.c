/* The least a process costs: start, exit. The baseline of the tool's
   start-up (scripts/run-process-benchmarks). */
int main(void) { return 0; }
