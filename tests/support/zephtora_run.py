"""Runs the zephtora program the way a script on another machine would: no
display, a private working folder with a configuration file of our choosing,
and its standard error collected."""

import os
import struct
import subprocess


def write_config(folder, *, start_with_demo, measure_speed, sample_period_us=1.0,
                 trigger_mode=1, sample_count=6000):
    """zephtora.cfg with the "default" button's sliders (1 pixel per sample,
    1 pixel per step, 5 V full scale) and nothing saved at exit."""
    record = struct.pack('<HBIiiiHHHBBffiii',
                         1,                  # wait cycles
                         start_with_demo,
                         sample_count,
                         26,                 # trigger level, pixels
                         trigger_mode,
                         1,                  # rising slope
                         50, 10, 50,         # time base, Y base, input correction
                         0,                  # save at exit
                         measure_speed,
                         sample_period_us,
                         1.0,                # time base, pixels per sample
                         409, 82, 0)         # cursors
    assert len(record) == 47
    with open(os.path.join(folder, 'zephtora.cfg'), 'wb') as f:
        f.write(record)


def environment(folder):
    env = dict(os.environ)
    for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM'):
        env.pop(name, None)
    env['XDG_RUNTIME_DIR'] = folder
    # The profile (QSettings) goes to the private folder too.
    env['HOME'] = folder
    env['XDG_CONFIG_HOME'] = os.path.join(folder, 'config')
    return env


def start(program, folder, arguments, **kwargs):
    return subprocess.Popen([program] + arguments, cwd=folder, env=environment(folder),
                            **kwargs)


def run(program, folder, arguments, timeout=60):
    return subprocess.run([program] + arguments, cwd=folder, env=environment(folder),
                          capture_output=True, text=True, timeout=timeout)
