# The Windows test a person runs on a real Windows 10/11 machine, as administrator, from the
# folder that holds vornel.exe and Vornel.dll (build/mingw64/bin copied over). It makes a small
# NTFS virtual disk, fragments files on it, checks it with chkdsk, defragments it with vornel and
# checks it again; every file's hash must be the same afterwards. Nothing outside the virtual
# disk is changed; the disk is detached and deleted at the end.
#   powershell -ExecutionPolicy Bypass -File windows-smoke.ps1 [-Letter V] [-SizeMB 256]
param([string]$Letter = "V", [int]$SizeMB = 256)
$ErrorActionPreference = "Stop"
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$vornel = Join-Path $here "vornel.exe"
$vhd = Join-Path $env:TEMP "vornel-smoke.vhdx"
$volume = "${Letter}:"

function Run-Diskpart([string]$commands) {
  $file = Join-Path $env:TEMP "vornel-smoke-diskpart.txt"
  Set-Content -Path $file -Value $commands -Encoding ASCII
  diskpart /s $file | Out-Host
  if ($LASTEXITCODE -ne 0) { throw "diskpart failed" }
}

function Check-Disk([string]$when) {
  chkdsk $volume | Out-Host
  if ($LASTEXITCODE -ne 0) { throw "chkdsk $when the pass found errors ($LASTEXITCODE)" }
}

if (Test-Path $vhd) { Remove-Item $vhd }
Run-Diskpart @"
create vdisk file="$vhd" maximum=$SizeMB type=expandable
select vdisk file="$vhd"
attach vdisk
create partition primary
format fs=ntfs quick label=VORNELSMOKE
assign letter=$Letter
"@
try {
  # Files written in turns, then every other one deleted and large files written into the gaps.
  $random = New-Object System.Random 42
  for ($i = 1; $i -le 200; $i++) {
    $bytes = New-Object byte[] (4096 * (1 + $i % 7)); $random.NextBytes($bytes)
    [IO.File]::WriteAllBytes("$volume\small$i.bin", $bytes)
  }
  for ($i = 1; $i -le 200; $i += 2) { Remove-Item "$volume\small$i.bin" }
  for ($i = 1; $i -le 8; $i++) {
    $bytes = New-Object byte[] (1MB + 4096 * $i); $random.NextBytes($bytes)
    [IO.File]::WriteAllBytes("$volume\big$i.bin", $bytes)
  }
  $before = Get-ChildItem "$volume\*.bin" | Get-FileHash | Sort-Object Path
  Check-Disk "before"

  & $vornel volumes | Out-Host
  & $vornel analyze $volume | Out-Host
  & $vornel defrag --mode depth $volume | Out-Host
  if ($LASTEXITCODE -ne 0) { throw "vornel defrag ended with $LASTEXITCODE" }

  Check-Disk "after"
  $after = Get-ChildItem "$volume\*.bin" | Get-FileHash | Sort-Object Path
  $changed = Compare-Object $before $after -Property Path, Hash
  if ($changed) { $changed | Out-Host; throw "files changed during the pass" }
  & $vornel analyze $volume | Out-Host
  Write-Host "windows-smoke: passed"
} finally {
  Run-Diskpart @"
select vdisk file="$vhd"
detach vdisk
"@
  Remove-Item $vhd -ErrorAction SilentlyContinue
}
