#!/usr/bin/python3
"""The SCPI server with a client nobody here wrote: PyVISA's pure-Python
backend on a raw socket, against the program serving without a window on the
simulated converter's 1 kHz calibrator (0.25 V / 4.0 V square wave).

Usage: pyvisa_client_test.py PROGRAM"""

import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import zephtora_run  # noqa: E402

import pyvisa  # noqa: E402

LISTENING = re.compile(r'listening for SCPI commands on 127\.0\.0\.1:(\d+)')


def wait_for_port(process, seconds=60):
    """The port the program says it listens on (it was asked for any free one)."""
    seen = ''
    while True:
        ready, _, _ = select.select([process.stderr], [], [], seconds)
        if not ready:
            raise AssertionError('no "listening" line within %d s; stderr so far:\n%s'
                                 % (seconds, seen))
        line = process.stderr.readline()
        if not line:
            raise AssertionError('the program ended (%s) before listening:\n%s'
                                 % (process.wait(), seen))
        seen += line
        match = LISTENING.search(line)
        if match:
            return int(match.group(1))


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[int(fraction * (len(ordered) - 1))]


def exercise(port):
    rm = pyvisa.ResourceManager('@py')
    scope = rm.open_resource('TCPIP::127.0.0.1::%d::SOCKET' % port,
                             read_termination='\n', write_termination='\n', timeout=30000)
    try:
        idn = scope.query('*IDN?').split(',')
        check(idn[:3] == ['Zephtora', 'Zephtora', '0'] and idn[3], 'IDN: %r' % idn)

        # A second client is told that the scope is taken, and closed.
        with socket.create_connection(('127.0.0.1', port), timeout=10) as second:
            message = second.makefile('rb').read()
            check(b'one client at a time' in message, 'second client heard %r' % message)

        scope.write('*RST;*CLS')
        scope.write(':TRIG:MODE SOFT;SLOP POS;LEV 2.0;:ACQ:POIN 20000')
        check(scope.query(':ACQuire:POINts?') == '20000', 'points not set')
        check(scope.query(':TRIG:MODE?;:TRIG:SLOPE?') == 'SOFT;POS', 'trigger not set')
        check(abs(float(scope.query(':TRIG:LEV?')) - 2.0) < 0.02, 'level not set')

        check(scope.query(':SINGle;*OPC?') == '1', 'single record not completed')
        points, x_increment, y_increment, y_origin = (
            float(v) for v in scope.query(':WAVeform:PREamble?').split(','))
        codes = scope.query_binary_values(':WAVeform:DATA?', datatype='B', container=list)
        check(len(codes) == 20000 and points == 20000,
              'waveform has %d codes, preamble %d points' % (len(codes), points))
        check(0 < x_increment < 1e-3, 'x increment %g' % x_increment)
        volts = [y_origin + c * y_increment for c in codes]
        low, high = percentile(volts, 0.1), percentile(volts, 0.9)
        check(abs(low - 0.25) < 0.06 and abs(high - 4.0) < 0.06,
              'calibrator levels %.3f V and %.3f V' % (low, high))

        frequency = float(scope.query(':MEASure:FREQuency?'))
        check(abs(frequency - 1000.0) < 20.0, 'frequency %g Hz' % frequency)
        check(abs(float(scope.query(':MEAS:PTP?')) - 3.75) < 0.1, 'peak-to-peak')
        rate = float(scope.query(':ACQ:SRAT?'))
        check(abs(rate * x_increment - 1.0) < 1e-6, 'sample rate %g vs x increment' % rate)

        # Errors land in the queue with their standard numbers.
        scope.write(':BOGUS;:ACQ:POIN 2000000')
        check(scope.query(':SYST:ERR?').startswith('-113,'), 'undefined header not reported')
        check(scope.query(':SYST:ERR?') == '0,"No error"', 'rest of the line ran')
        scope.write(':ACQ:POIN 2000000')
        check(scope.query(':SYST:ERR?').startswith('-222,'), 'out of range not reported')
        check(scope.query(':ACQ:POIN?') == '20000', 'points changed by a refused value')

        # Binary junk and an over-long line get errors; the session goes on.
        scope.write_raw(b'\x00\xff\xfe junk\n')
        check(scope.query(':SYST:ERR?').startswith('-101,'), 'junk not reported')
        scope.write_raw(b'A' * 100000 + b'\n')
        check(scope.query(':SYST:ERR?').startswith('-363,'), 'long line not reported')
        check(scope.query('*IDN?').startswith('Zephtora,'), 'session did not go on')

        # High resolution in 16-bit words: values between the codes, read
        # with PyVISA's own little-endian unsigned shorts.
        scope.write(':ACQ:POIN 2000;:ACQ:TYPE HRES;:ACQ:COUN 16;:WAV:FORM WORD')
        check(scope.query(':SINGle;*OPC?') == '1', 'high-resolution record not completed')
        fields = scope.query(':WAV:PRE?').split(',')
        check(len(fields) == 5 and fields[4] == 'WORD', 'word preamble %r' % fields)
        words = scope.query_binary_values(':WAV:DATA?', datatype='H', container=list)
        check(len(words) == 2000, 'waveform has %d words' % len(words))
        volts = [float(fields[3]) + w * float(fields[2]) for w in words]
        check(abs(percentile(volts, 0.9) - 4.0) < 0.1, 'high level %.3f V' % percentile(volts, 0.9))
        check(any(w % 256 for w in words), 'no value between the codes')
        # Back to plain sweeps: the acquisition type is the window's choice
        # and outlives *RST, and the next client's long record would take
        # sixteen conversions a sample.
        scope.write(':ACQ:TYPE NORM')
        check(scope.query(':ACQ:TYPE?').startswith('NORM'), 'acquisition type not back to normal')
        scope.write('*RST')
        check(scope.query(':WAV:FORM?') == 'BYTE', 'format not reset')
    finally:
        scope.close()
        rm.close()


def ask_when_free(port, line, attempts=100):
    """The answer to line, once the server takes a new client."""
    for _ in range(attempts):
        with socket.create_connection(('127.0.0.1', port), timeout=30) as client:
            client.sendall(line)
            answer = client.makefile('rb').readline()
        if b'one client at a time' not in answer:
            return answer
        time.sleep(0.1)
    raise AssertionError('the server never let the vanished client go')


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        # Starts running on its own (no demo), with the speed measured, so
        # the time axis is the machine's own.
        zephtora_run.write_config(folder, start_with_demo=0, measure_speed=1)
        process = zephtora_run.start(program, folder, ['--simulate', '--listen', '127.0.0.1:0'],
                                     stderr=subprocess.PIPE, text=True)
        try:
            port = wait_for_port(process)
            exercise(port)
            # A client that vanishes in the middle of a transfer does not
            # hold the scope up: the next one is served.
            with socket.create_connection(('127.0.0.1', port), timeout=10) as gone:
                gone.sendall(b':ACQ:POIN 1000000;:SING;*OPC?;:WAV:DATA?;:WAV:DATA?\n')
            check(ask_when_free(port, b'*IDN?\n').startswith(b'Zephtora,'),
                  'no answer after a client vanished')
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                raise AssertionError('SIGTERM did not end the program')
        rest = process.stderr.read()
        check(status == 0, 'exit status %d after SIGTERM; stderr:\n%s' % (status, rest))
    print('PyVISA client: all checks passed')


if __name__ == '__main__':
    main()
