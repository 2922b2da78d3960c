"""Job states of Snakemake 7's built-in Slurm executor (--slurm), mended.

That executor asks sacct for a job's state and fails the job only on an exact
failure state. sacct shows a job that scancel ended (by its user or an
administrator) as 'CANCELLED by UID', which matches none, so the job
counts as running forever and the run never ends. recognise_cancelled_jobs()
makes the executor read the state's first word, so such a job fails like any
other: reported, its model left out of the merge, redone by the next run.

Snakemake versions without that executor (8 and later have executor plug-ins)
are left as they are.
"""

import functools
import inspect

try:
    from snakemake.executors.slurm import slurm_submit
except ImportError:  # not Snakemake 7.19 to 7.32
    slurm_submit = None


def state_word(state):
    """'CANCELLED by 0' -> 'CANCELLED'; other states as they are."""
    return state.split(None, 1)[0] if isinstance(state, str) and state.strip() else state


def recognise_cancelled_jobs():
    executor = getattr(slurm_submit, "SlurmExecutor", None)
    job_status = getattr(executor, "job_status", None)
    if job_status is None or getattr(job_status, "reads_state_word", False):
        return

    if inspect.iscoroutinefunction(job_status):
        @functools.wraps(job_status)
        async def status(self, jobid):
            return state_word(await job_status(self, jobid))
    else:
        @functools.wraps(job_status)
        def status(self, jobid):
            return state_word(job_status(self, jobid))

    status.reads_state_word = True
    executor.job_status = status
