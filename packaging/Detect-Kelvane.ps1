<#
.SYNOPSIS
    Detection rule of the Kelvane translation, for Intune and Configuration Manager.

.DESCRIPTION
    Writes "installed" to standard output and ends with exit code 0 when the Russian translation
    that Kelvane.exe installed into the Unity installation is in place:

    1. Of the folders in <Unity folder>\KelvaneBackups that carry a backup folder name
       (yyyymmdd-hhmmss-{GUID}, the GUID in upper case) and are no links, the one with the
       greatest name whose status.txt holds exactly "installed_hash_verified" and a line feed is
       taken: the newest backup of a finished installation. It is the backup that
       "Kelvane.exe --restore --path <Unity folder>" restores.
    2. The SHA-256 of <Unity folder>\Editor\Data\Localization\ru.po equals the installed digest
       that this backup's manifest.txt records for its first entry, ru.po.

    Otherwise it writes nothing and ends with exit code 0: not installed. A manifest that cannot
    be read ends the script with exit code 1 and the reason on the error stream; both tools count
    that as a failed detection.

    The script holds ASCII only: Windows PowerShell 5.1 reads a script without a byte order mark
    in the ANSI code page.

.PARAMETER UnityPath
    The Unity installation (the folder that holds Editor) or its Editor folder. Intune runs
    detection scripts without arguments: set the default to the editor you deploy to.
#>
param(
    [string]$UnityPath = 'C:\Program Files\Unity\Hub\Editor\6000.4.4f1'
)

Set-StrictMode -Version 2.0
$ErrorActionPreference = 'Stop'

$backupNamePattern = '^[0-9]{8}-[0-9]{6}-\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$'
$installedStatus = 'installed_hash_verified' + "`n"

# The installation's root: the Editor folder's parent when the path names the Editor folder.
function Get-UnityRoot([string]$Path) {
    $Path = $Path.TrimEnd('\', '/')
    if (Test-Path -LiteralPath (Join-Path $Path 'Unity.exe') -PathType Leaf) {
        return (Split-Path -Parent $Path)
    }
    return $Path
}

# The newest backup folder of a finished installation in the backup root; $null when there is none.
function Get-NewestInstalledBackup([string]$BackupRoot) {
    if (-not (Test-Path -LiteralPath $BackupRoot -PathType Container)) {
        return $null
    }
    [string[]]$names = @(Get-ChildItem -LiteralPath $BackupRoot -Force |
        Where-Object {
            $_.PSIsContainer -and
            -not ($_.Attributes -band [IO.FileAttributes]::ReparsePoint) -and
            $_.Name -cmatch $backupNamePattern
        } |
        ForEach-Object { $_.Name })
    [Array]::Sort($names, [StringComparer]::Ordinal)
    [Array]::Reverse($names)
    foreach ($name in $names) {
        $folder = Join-Path $BackupRoot $name
        $status = Join-Path $folder 'status.txt'
        if (-not (Test-Path -LiteralPath $status -PathType Leaf)) {
            continue
        }
        $text = [Text.Encoding]::ASCII.GetString([IO.File]::ReadAllBytes($status))
        if ($text -ceq $installedStatus) {
            return $folder
        }
    }
    return $null
}

# The installed digest that manifest.txt records for its first entry (ru.po). The first line names
# the format; after it the fields follow one another, separated by whitespace, quoted fields with
# a backslash before every double quote and backslash inside.
function Get-InstalledCatalogueDigest([string]$Manifest) {
    $text = [IO.File]::ReadAllText($Manifest, (New-Object Text.UTF8Encoding($false)))
    $end = $text.IndexOf("`n")
    if ($end -lt 0) {
        throw "Damaged backup manifest: $Manifest"
    }
    $format = $text.Substring(0, $end).TrimEnd("`r")
    if ($format -ceq 'KELVANE-BACKUP-1') {
        # editor folder, project folder, entry count, then existed, saved digest, installed digest
        $index = 5
    } elseif (@('KELVANE-BACKUP-2', 'KELVANE-BACKUP-3', 'KELVANE-BACKUP-4') -ccontains $format) {
        # editor folder, project folder, editor version, consent, entry count, then the entry
        $index = 7
    } else {
        throw "Unknown backup manifest format: $Manifest"
    }
    $fields = [regex]::Matches($text.Substring($end + 1), '"(?:\\.|[^"\\])*"|\S+')
    if ($fields.Count -le $index) {
        throw "Damaged backup manifest: $Manifest"
    }
    $field = $fields[$index].Value
    if ($field.StartsWith('"')) {
        $field = [regex]::Replace($field.Substring(1, $field.Length - 2), '\\(.)', '$1')
    }
    return $field
}

$root = Get-UnityRoot $UnityPath
$backup = Get-NewestInstalledBackup (Join-Path $root 'KelvaneBackups')
if ($null -eq $backup) {
    exit 0
}
$catalogue = Join-Path (Join-Path (Join-Path (Join-Path $root 'Editor') 'Data') 'Localization') 'ru.po'
if (-not (Test-Path -LiteralPath $catalogue -PathType Leaf)) {
    exit 0
}
$installed = Get-InstalledCatalogueDigest (Join-Path $backup 'manifest.txt')
$current = (Get-FileHash -LiteralPath $catalogue -Algorithm SHA256).Hash.ToLowerInvariant()
if ($current -ceq $installed) {
    Write-Output 'installed'
}
exit 0
