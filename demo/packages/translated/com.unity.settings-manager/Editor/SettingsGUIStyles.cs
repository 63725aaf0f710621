using UnityEngine;

namespace UnityEditor.SettingsManagement
{
    public static class SettingsGUIStyles
    {
        internal static readonly GUIContent resetToDefault = new GUIContent("Сбросить по умолчанию", "Вернуть этому значению исходное.");
        internal static readonly GUIContent resetAll = new GUIContent("Сбросить всё", "Вернуть всем настройкам этой страницы значения по умолчанию.");
        internal static readonly GUIContent userScope = new GUIContent("Пользователь", "Сохраняется для вас на этом компьютере.");
        internal static readonly GUIContent projectScope = new GUIContent("Проект", "Сохраняется в проекте и передаётся через контроль версий.");
        internal const string k_SearchKeywords = "settings, preferences";
    }
}
