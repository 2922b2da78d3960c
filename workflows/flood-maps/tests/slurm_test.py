#!/usr/bin/python3
"""The flood-maps workflow through its Slurm profile, on a real one-node cluster.

    slurm_test.py VADREL_MAP

Starts a cluster of its own with accounting (scripts/slurm-cluster.sh, in a
temporary folder), makes workflow_test.py's region of four models on four
terrain tiles (make_region.py), and maps it twice: on this machine
(snakemake --cores 2) and through --profile profiles/slurm, the cluster's
account and partition given on the command line with the profile's other
resources (memory at most the node's). During the Slurm run the test
cancels the first inundation job it sees with scancel: Snakemake reports that
job as failed, exits with status 1, and the merge's report names its model as
failed in inundation; a dry run then plans only that model's inundation and the
merge, and the rerun finishes it. The region is then the local one: the mosaics
cell for cell, the floodplains, the summary and the report.

The cluster's daemons are ended by their PIDs however the test ends: in a
finally clause, on SIGTERM, SIGHUP and SIGINT, and by a watcher that stops the cluster
when the test's process is gone (a SIGKILL from CTest's timeout). Skips (exit
status 77 for CTest) when not run as root. Run it with /usr/bin/python3
(python3-gdal, numpy).
"""

import csv
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import numpy
import yaml
from osgeo import gdal, ogr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import floodmaps  # noqa: E402
import make_region  # noqa: E402
from workflow_test import planned_jobs  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()

REPOSITORY = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
CLUSTER_SCRIPT = os.path.join(REPOSITORY, "scripts", "slurm-cluster.sh")
SNAKEFILE = os.path.join(HERE, "..", "Snakefile")
PROFILE = os.path.normpath(os.path.join(HERE, "..", "profiles", "slurm"))
VADREL_MAP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vadrel-map"
SNAKEMAKE = shutil.which("snakemake")
# As scripts/slurm-cluster.sh makes them.
ACCOUNT, PARTITION = "floodmaps", "main"
# Each run ends well within CTest's timeout, so the finally clause stops the cluster.
RUN_SECONDS = 240
KEYS = ("1pct", "0.2pct")

CLUSTER = None  # the cluster's folder while it runs
ENV = None  # the environment of Slurm's commands and of snakemake


def slurm(*command):
    return subprocess.run(command, env=ENV, capture_output=True, text=True, check=True,
                          timeout=60).stdout


def job_state(job_id):
    """sacct's State of the job itself ('' while accounting has not seen it)."""
    for line in slurm("sacct", "-X", "-n", "-P", "--format=JobIdRaw,State",
                      "-j", job_id).splitlines():
        fields = line.split("|")
        if fields[0] == job_id:
            return fields[1]
    return ""


def profile_resources(node_memory):
    """The profile's resources for the command line: its defaults with the trial
    cluster's account and partition, and no job asking for more memory than the
    node has (a one-node cluster of a small machine has less than a site's nodes)."""
    with open(os.path.join(PROFILE, "config.yaml"), encoding="utf-8") as stream:
        profile = yaml.safe_load(stream)

    def fitted(item):
        name, value = item.split("=", 1)
        if name.split(":")[-1] == "mem_mb":
            value = str(min(int(value), node_memory))
        return f"{name}={value}"

    defaults = [fitted(r) for r in profile["default-resources"]
                if not r.startswith(("slurm_account=", "slurm_partition="))]
    defaults += [f"slurm_account={ACCOUNT}", f"slurm_partition={PARTITION}"]
    return ["--default-resources", *defaults,
            "--set-resources", *map(fitted, profile["set-resources"])]


def snakemake_command(*arguments):
    return [SNAKEMAKE, "-s", SNAKEFILE, "--configfile", "config.yaml", *arguments]


def run(work, *arguments):
    result = subprocess.run(snakemake_command(*arguments), cwd=work, env=ENV,
                            capture_output=True, text=True, check=False,
                            timeout=RUN_SECONDS)
    return result.returncode, result.stdout + result.stderr


class SlurmProfileTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory(prefix="flood-maps-slurm-")
        cls.addClassCleanup(folder.cleanup)
        work = folder.name
        make_region.write_tiles(os.path.join(work, "tiles"))
        rows = ["model_id,export,terrain,chances"]
        for model_id, stretch in make_region.MODELS.items():
            make_region.write_model(work, model_id, stretch)
            rows.append(f"{model_id},{model_id}.xml,tiles,PF 1=1%;PF 2=0.2%")
        with open(os.path.join(work, "manifest.csv"), "w", encoding="utf-8") as out:
            out.write("\n".join(rows) + "\n")
        for name in ("local", "slurm"):
            os.mkdir(os.path.join(work, name))
            with open(os.path.join(work, name, "config.yaml"), "w", encoding="utf-8") as out:
                out.write(f"manifest: ../manifest.csv\noutput: out\nvadrel_map: {VADREL_MAP}\n"
                          "inundation_flags: [\"--no-preview\"]\n")
        cls.local = floodmaps.Layout(os.path.join(work, "local", "out"))
        cls.layout = floodmaps.Layout(os.path.join(work, "slurm", "out"))
        cls.commands = floodmaps.subcommands(VADREL_MAP)

        cls.local_run = run(os.path.join(work, "local"), "--cores", "2", "--keep-going")
        node_memory = int(slurm("sinfo", "-h", "-p", PARTITION, "-o", "%m").split()[0])
        slurm_work = os.path.join(work, "slurm")
        arguments = ["--profile", PROFILE, *profile_resources(node_memory)]
        cls.first, cls.cancelled = cls.run_cancelling_one_job(slurm_work, arguments)
        cls.first_report = cls.text(os.path.join(cls.layout.region, "report.txt"))
        cls.first_complete = os.path.exists(os.path.join(cls.layout.region, ".complete"))
        cls.planned = planned_jobs(subprocess.run(
            snakemake_command(*arguments, "-n"), cwd=slurm_work, env=ENV,
            capture_output=True, text=True, check=False, timeout=RUN_SECONDS))
        cls.second = run(slurm_work, *arguments)

    @classmethod
    def run_cancelling_one_job(cls, work, arguments):
        """Runs snakemake, cancelling the first inundation job that scancel can
        end before it finishes; returns (status, output) and that job's id."""
        log = open(os.path.join(work, "first-run.log"), "w+", encoding="utf-8")
        process = subprocess.Popen(snakemake_command(*arguments), cwd=work, env=ENV,
                                   stdout=log, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True)
        cancelled, tried, deadline = None, set(), time.monotonic() + RUN_SECONDS
        try:
            while cancelled is None and process.poll() is None and time.monotonic() < deadline:
                for line in slurm("squeue", "-h", "-o", "%i %j").splitlines():
                    job_id, name = line.split(maxsplit=1)
                    if name.startswith("snakejob_inundation_") and job_id not in tried:
                        tried.add(job_id)
                        subprocess.run(["scancel", job_id], env=ENV, check=False,
                                       capture_output=True, timeout=60)
                        if cls.wait_for_end(job_id).startswith("CANCELLED"):
                            cancelled = job_id
                        break
                time.sleep(0.1)
            process.wait(timeout=max(deadline - time.monotonic(), 1))
            status, note = process.returncode, ""
        except subprocess.TimeoutExpired:
            status, note = None, (f"\n(the test: snakemake had not ended after {RUN_SECONDS} s; "
                                  "did it take the cancelled job for a running one?)")
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        with log:
            log.seek(0)
            return (status, log.read() + note), cancelled

    @staticmethod
    def wait_for_end(job_id):
        for _ in range(300):
            state = job_state(job_id)
            if state and state not in ("PENDING", "RUNNING", "COMPLETING"):
                return state
            time.sleep(0.1)
        return state

    @staticmethod
    def text(path):
        try:
            with open(path, encoding="utf-8") as stream:
                return stream.read()
        except FileNotFoundError:
            return f"({path} is missing)"

    def test_a_cancelled_job_is_reported_and_the_rerun_finishes_it(self):
        status, output = self.first
        self.assertIsNotNone(self.cancelled,
                             f"no inundation job was cancelled before it ended:\n{output}")
        self.assertEqual(status, 1, output)
        self.assertIn(f"SLURM-job '{self.cancelled}' failed, SLURM status is: 'CANCELLED'",
                      output)
        # The report of the merge after the failure names the model, the others ok.
        failed = [line.strip().split(":")[0] for line in self.first_report.splitlines()
                  if ": failed in inundation" in line]
        self.assertEqual(len(failed), 1, self.first_report)
        self.assertIn("1 failed, 3 ok", self.first_report)
        self.assertFalse(self.first_complete)
        redo = {"inundation": 1, "merge": 1, "all": 1,
                **({"project": 1} if "project" in self.commands else {})}
        self.assertEqual(self.planned, redo)
        status, output = self.second
        self.assertEqual(status, 0, output)
        self.assertIn("4 models: 4 ok", self.text(os.path.join(self.layout.region,
                                                               "report.txt")))

    def test_every_job_ran_through_slurm_with_accounting(self):
        self.assertEqual(self.second[0], 0, self.second[1])
        # Four models' layers, terrain and inundation, and the merge once: the
        # partial merge after the failure runs where snakemake runs, in its error
        # handler. slurmctld hands the records to slurmdbd in the background, so
        # the last may come a few seconds after the run.
        expected = {"layers": 4, "terrain": 4, "inundation": 4, "merge": 1}
        for _ in range(60):
            completed = {}
            lines = slurm("sacct", "-X", "-n", "-P", "-a", "--starttime=2000-01-01",
                          "--format=JobName,State,Account").splitlines()
            for line in lines:
                name, state, account = line.split("|")
                if name.startswith("snakejob_") and state == "COMPLETED":
                    self.assertEqual(account, ACCOUNT, line)
                    rule = name.split("_")[1]
                    completed[rule] = completed.get(rule, 0) + 1
            if completed == expected:
                break
            time.sleep(0.5)
        self.assertEqual(completed, expected, "\n".join(lines))

    def test_the_region_is_the_local_one(self):
        self.assertEqual(self.local_run[0], 0, self.local_run[1])
        self.assertEqual(self.second[0], 0, self.second[1])
        for key in KEYS:
            for name in (f"depth_{key}.tif", f"depth_{key}.vrt"):
                with self.subTest(name):
                    ours = gdal.Open(os.path.join(self.layout.region, name))
                    theirs = gdal.Open(os.path.join(self.local.region, name))
                    self.assertEqual(ours.GetGeoTransform(), theirs.GetGeoTransform())
                    self.assertTrue(ours.GetSpatialRef().IsSame(theirs.GetSpatialRef()))
                    band, local_band = ours.GetRasterBand(1), theirs.GetRasterBand(1)
                    self.assertEqual(band.GetNoDataValue(), local_band.GetNoDataValue())
                    values = band.ReadAsArray()
                    numpy.testing.assert_array_equal(values, local_band.ReadAsArray())
                    self.assertTrue((values != band.GetNoDataValue()).any(), name)
        for name in ("summary.csv", "report.txt"):
            with self.subTest(name):
                self.assertEqual(self.text(os.path.join(self.layout.region, name)),
                                 self.text(os.path.join(self.local.region, name)))
        with open(os.path.join(self.layout.region, "summary.csv"), encoding="utf-8",
                  newline="") as stream:
            self.assertEqual(len(list(csv.DictReader(stream))), 8)
        for layer in ("floodplain", "models"):
            with self.subTest(layer):
                self.assertEqual(self.features(self.layout, layer),
                                 self.features(self.local, layer))

    @staticmethod
    def features(layout, layer):
        source = ogr.Open(os.path.join(layout.region, "floodplains.gpkg"))
        rows = []
        for feature in source.GetLayerByName(layer):
            geometry = feature.GetGeometryRef()
            rows.append((feature.items(), geometry.ExportToWkt() if geometry else None))
        return rows


def start_cluster(folder):
    global CLUSTER, ENV
    # A watcher of its own session ends the cluster once this process is gone,
    # also when it is killed before its finally clause can run.
    watch = 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; "$2" stop "$3" && rm -rf "$3"'
    subprocess.Popen(["/bin/sh", "-c", watch, "watch", str(os.getpid()), CLUSTER_SCRIPT, folder],
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    CLUSTER = folder
    result = subprocess.run([CLUSTER_SCRIPT, "start", folder], capture_output=True, text=True,
                            check=False, timeout=600)
    if result.returncode != 0:
        sys.exit(f"slurm_test: the cluster did not start:\n{result.stdout}{result.stderr}")
    ENV = dict(os.environ, SLURM_CONF=os.path.join(folder, "etc", "slurm.conf"),
               USER=pwd.getpwuid(os.getuid()).pw_name)  # Snakemake's --slurm needs USER


def running(pid):
    """Whether process PID runs (a zombie has ended: a container's first process
    may never reap the daemons it inherits)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stream:
            return stream.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop_cluster():
    """Stops the cluster; fails when one of its daemons outlives the stop."""
    pids = {}
    run_folder = os.path.join(CLUSTER, "run")
    for name in os.listdir(run_folder) if os.path.isdir(run_folder) else []:
        if name.endswith(".pid"):
            with open(os.path.join(run_folder, name), encoding="utf-8") as stream:
                pids[name[:-4]] = stream.read().strip()
    result = subprocess.run([CLUSTER_SCRIPT, "stop", CLUSTER], capture_output=True, text=True,
                            check=False, timeout=300)
    alive = [f"{name} ({pid})" for name, pid in pids.items() if running(pid)]
    if result.returncode != 0 or alive:
        print(f"slurm_test: the cluster's daemons did not all end: {', '.join(alive)}\n"
              f"{result.stdout}{result.stderr}", file=sys.stderr)
        return False
    shutil.rmtree(CLUSTER, ignore_errors=True)
    return True


def main():
    if os.geteuid() != 0:
        print("skipped: the Slurm test starts munged, MariaDB and Slurm's daemons, which "
              "needs root (run ctest as root)")
        return 77
    if SNAKEMAKE is None:
        print("slurm_test: snakemake is not installed (scripts/test.sh installs it: "
              "apt-get install snakemake)", file=sys.stderr)
        return 1

    def interrupted(number, _frame):
        raise KeyboardInterrupt(f"signal {number}")

    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, interrupted)
    passed = False
    try:
        start_cluster(tempfile.mkdtemp(prefix="flood-maps-slurm-cluster-"))
        result = unittest.main(argv=sys.argv[:1], exit=False).result
        passed = result.wasSuccessful()
    finally:
        if CLUSTER and not stop_cluster():
            passed = False
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
