/* A plain C interface to the QuillCore engine, for programs in C and for
 * languages that call C (Python's ctypes, for one).
 *
 * Messages ("... does not exist.", error reports, the results shown when the
 * show flag is 1) go to the console: failures to stderr, the rest to stdout.
 * Every text passed in is UTF-8 and NUL-terminated; every text handed out is
 * owned by the caller and freed with quill_free_string.
 */
#ifndef QUILLCORE_C_H
#define QUILLCORE_C_H

#include "quillcore/quillcore_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quill_core quill_core;

/* A new engine with show flag 0, or NULL when memory is short. */
QUILLCORE_EXPORT quill_core* quill_create(void);
/* Frees the engine; NULL is allowed. */
QUILLCORE_EXPORT void quill_free(quill_core* core);

QUILLCORE_EXPORT int quill_get_show(const quill_core* core);
/* Sets the show flag; returns 0, or -1 (flag unchanged) for a value outside
 * -32768..32767. */
QUILLCORE_EXPORT int quill_set_show(quill_core* core, int show);

/* Top-level parameters of the stylesheets, for every job that follows (jobs
 * of a control file add their own Param elements). `name` is "name" or
 * "prefix:name" with the prefix bound in the stylesheet. quill_add_param
 * takes an XPath expression evaluated against the source ("count(//item)",
 * "'text'"); quill_add_string_param takes the value as a string. Both return
 * 0, or -1 (nothing added) for a NULL argument, an empty name or short memory. */
QUILLCORE_EXPORT int quill_add_param(quill_core* core, const char* name, const char* xpath);
QUILLCORE_EXPORT int quill_add_string_param(quill_core* core, const char* name,
                                            const char* value);
/* Removes every parameter added so far. */
QUILLCORE_EXPORT void quill_clear_params(quill_core* core);

/* Nonzero: read external DTDs that are local files (never the network).
 * Default 0: a document that needs its DTD fails to load, naming the DTD. */
QUILLCORE_EXPORT void quill_set_load_dtd(quill_core* core, int load_dtd);
/* Nonzero: keep whitespace-only text of the documents. Default 0: dropped,
 * except under xml:space="preserve". */
QUILLCORE_EXPORT void quill_set_keep_whitespace(quill_core* core, int keep_whitespace);

/* Runs every job of the control file; returns the job log (empty when the
 * file cannot be read or has no XSLTControl/Controls; then
 * quill_control_file_error says why and quill_failure_reported is set).
 * NULL only when memory is short or an argument is NULL. */
QUILLCORE_EXPORT char* quill_transform_control_file(quill_core* core, const char* control_file);

/* Runs one job; `target` may be NULL or empty. Returns the result text
 * (empty when the job failed). NULL only when memory is short or an argument
 * is NULL. */
QUILLCORE_EXPORT char* quill_transform_job(quill_core* core, const char* source,
                                           const char* stylesheet, const char* target);

/* Nonzero once the engine has met any failure that the command line reports:
 * a failed job, a missing file, a control file that cannot be read or run. */
QUILLCORE_EXPORT int quill_failure_reported(const quill_core* core);
/* Clears that flag, so that the next call's failures can be told apart. */
QUILLCORE_EXPORT void quill_clear_failure(quill_core* core);

/* The parser's message for the last control file that could not be read, or
 * an empty text; free it with quill_free_string. */
QUILLCORE_EXPORT char* quill_control_file_error(const quill_core* core);

/* Frees a text handed out by this library; NULL is allowed. */
QUILLCORE_EXPORT void quill_free_string(char* text);

#ifdef __cplusplus
}
#endif

#endif /* QUILLCORE_C_H */
