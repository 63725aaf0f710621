using UnityEngine;

namespace UnityEditor.SettingsManagement
{
    public static class SettingsGUIStyles
    {
        internal static readonly GUIContent resetToDefault = new GUIContent("Reset to Default", "Set this value back to its default.");
        internal static readonly GUIContent resetAll = new GUIContent("Reset All", "Return every setting on this page to its default value.");
        internal static readonly GUIContent userScope = new GUIContent("User", "Saved for you on this computer.");
        internal static readonly GUIContent projectScope = new GUIContent("Project", "Saved in the project and shared through version control.");
        internal const string k_SearchKeywords = "settings, preferences";
    }
}
