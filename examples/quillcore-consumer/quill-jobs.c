/* quill-jobs: runs every job of a control file through quillcore's C
 * interface and prints the job log.
 *
 *   quill-jobs CONTROLFILE
 *
 * Exit status 1 when the control file cannot be read or a job failed (the
 * engine reports why on stderr).
 */
#include <quillcore/quillcore_c.h>

#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s CONTROLFILE\n", argv[0]);
    return 2;
  }
  quill_core* core = quill_create();
  if (core == NULL) return 1;
  char* log = quill_transform_control_file(core, argv[1]);
  char* reason = quill_control_file_error(core);
  int status = 0;
  if (log == NULL || reason == NULL) {
    status = 1;
  } else if (reason[0] != '\0') {
    fprintf(stderr, "%s: %s\n", argv[0], reason);
    status = 1;
  } else {
    printf("%s\n", log);
    if (quill_failure_reported(core)) status = 1;
  }
  quill_free_string(reason);
  quill_free_string(log);
  quill_free(core);
  return status;
}
