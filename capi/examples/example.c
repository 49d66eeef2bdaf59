/* A host app's day in C, through liblearningcore.so:
 *
 *   example CONTENT STATE CONTAINER
 *
 * starts (or continues) today's session, rates the word at its cursor (each
 * run the next one, until the day's session is finished), publishes the
 * widget's snapshot into CONTAINER and reads the widget's entry back. Times
 * are Unix seconds, in and out. Build:
 *
 *   cc example.c $(pkg-config --cflags --libs learningcore-c)
 */
#include <learningcore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed(const char* what) {
  fprintf(stderr, "example: %s: %s\n", what, lc_last_error());
  if (*lc_last_description()) fprintf(stderr, "example: (%s)\n", lc_last_description());
  return 1;
}

/* The word at the session's cursor ({"id":…,"wordIDs":[…],"cursor":N}) into
 * `out`; 0 when the session is finished (or the id does not fit). Word ids
 * hold no '"'. */
static int wordAtCursor(const char* json, char* out, size_t size) {
  const char* cursor = strstr(json, "\"cursor\":");
  const char* at = strstr(json, "\"wordIDs\":[");
  if (!cursor || !at) return 0;
  long index = strtol(cursor + strlen("\"cursor\":"), NULL, 10);
  for (at += strlen("\"wordIDs\":["); *at == '"'; --index) {
    const char* end = strchr(at + 1, '"');
    if (!end) return 0;
    if (index == 0) {
      if ((size_t)(end - at - 1) >= size) return 0;
      memcpy(out, at + 1, (size_t)(end - at - 1));
      out[end - at - 1] = '\0';
      return 1;
    }
    at = end[1] == ',' ? end + 2 : end + 1;
  }
  return 0;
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
  word[0] = '\0';
  if (lc_engine_start_session(engine, now, &session) != LC_OK) {
    failed("start session");
  } else if (strcmp(session, "null") != 0 && !sessionID(session, id, sizeof id)) {
    fprintf(stderr, "example: a session without an id: %s\n", session);
  } else if (strcmp(session, "null") != 0 && wordAtCursor(session, word, sizeof word) &&
             lc_engine_review(engine, word, "remembered", id, now, &recorded) != LC_OK) {
    failed("review");
  } else if (lc_engine_daily_activity(engine, now, &activity) != LC_OK) {
    failed("daily activity");
  } else if (lc_engine_publish_snapshot(engine, argv[3], now, &wrote) != LC_OK) {
    failed("publish");
  } else if (lc_widget_timeline(argv[3], now, NULL, &entry) != LC_OK) {
    failed("widget timeline");
  } else {
    printf("liblearningcore %s\n", lc_version());
    if (word[0] != '\0') {
      printf("reviewed %s: %s\n", word, recorded ? "recorded" : "already logged");
    } else {
      printf("the day's session is finished\n");
    }
    printf("activity %s\nsnapshot %s\n", activity, wrote ? "written" : "unchanged");
    printf("widget entry: %s\n", strstr(entry, "\"snapshot\":{") ? "with snapshot" : "empty");
    status = 0;
  }
  lc_free(session);
  lc_free(activity);
  lc_free(entry);
  lc_engine_close(engine);
  return status;
}
