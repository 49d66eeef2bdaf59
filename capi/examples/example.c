/* A host app's day in C, through liblearningcore.so:
 *
 *   example CONTENT STATE CONTAINER
 *
 * starts (or continues) today's session, rates its first word (a second run
 * finds that review logged),
 * publishes the widget's snapshot into CONTAINER and reads the widget's
 * entry back. Build: cc example.c -I PREFIX/include -L PREFIX/LIBDIR -llearningcore
 */
#include <learningcore.h>
#include <stdio.h>
#include <string.h>

static int failed(const char* what) {
  fprintf(stderr, "example: %s: %s\n", what, lc_last_error());
  if (*lc_last_description()) fprintf(stderr, "example: (%s)\n", lc_last_description());
  return 1;
}

/* The first string of the JSON array after `key` in `json`, into `out`. */
static int firstWordID(const char* json, char* out, size_t size) {
  const char* at = strstr(json, "\"wordIDs\":[\"");
  if (!at) return 0;
  at += strlen("\"wordIDs\":[\"");
  const char* end = strchr(at, '"');
  if (!end || (size_t)(end - at) >= size) return 0;
  memcpy(out, at, (size_t)(end - at));
  out[end - at] = '\0';
  return 1;
}

static int sessionID(const char* json, char* out, size_t size) {
  const char* at = strstr(json, "\"id\":\"");
  if (!at) return 0;
  at += strlen("\"id\":\"");
  const char* end = strchr(at, '"');
  if (!end || (size_t)(end - at) >= size) return 0;
  memcpy(out, at, (size_t)(end - at));
  out[end - at] = '\0';
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: example CONTENT STATE CONTAINER\n");
    return 2;
  }
  lc_engine* engine = NULL;
  if (lc_engine_open(argv[1], argv[2], NULL, &engine) != LC_OK) return failed("open");
  /* A UI thread would rather give up than wait long for another writer. */
  lc_engine_set_lock_timeout(engine, 2000);
  const double now = lc_now();
  int status = 1;
  char* session = NULL;
  char* activity = NULL;
  char* entry = NULL;
  char word[256];
  char id[256];
  int recorded = 0;
  int wrote = 0;
  if (lc_engine_start_session(engine, now, &session) != LC_OK) {
    failed("start session");
  } else if (!firstWordID(session, word, sizeof word) || !sessionID(session, id, sizeof id)) {
    fprintf(stderr, "example: no word to study today\n");
  } else if (lc_engine_review(engine, word, "remembered", id, now, &recorded) != LC_OK) {
    failed("review");
  } else if (lc_engine_daily_activity(engine, now, &activity) != LC_OK) {
    failed("daily activity");
  } else if (lc_engine_publish_snapshot(engine, argv[3], now, &wrote) != LC_OK) {
    failed("publish");
  } else if (lc_widget_timeline(argv[3], now, NULL, &entry) != LC_OK) {
    failed("widget timeline");
  } else {
    printf("liblearningcore %s\nreviewed %s: %s\nactivity %s\nsnapshot %s\n", lc_version(), word,
           recorded ? "recorded" : "already logged", activity, wrote ? "written" : "unchanged");
    printf("widget entry: %s\n", strstr(entry, "\"snapshot\":{") ? "with snapshot" : "empty");
    status = 0;
  }
  lc_free(session);
  lc_free(activity);
  lc_free(entry);
  lc_engine_close(engine);
  return status;
}
