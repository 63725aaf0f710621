using System.Collections.Generic;
using UnityEngine;

namespace UnityEditor.SettingsManagement
{
    public sealed class UserSettingsProvider : SettingsProvider
    {
        const string k_Menu = "Options";

        public UserSettingsProvider(string path, SettingsScope scope, IEnumerable<string> keywords = null)
            : base(path, scope, keywords)
        {
        }

        public override void OnTitleBarGUI()
        {
            if (EditorGUILayout.DropdownButton(new GUIContent(k_Menu), FocusType.Passive, EditorStyles.toolbarDropDown))
            {
                var menu = new GenericMenu();
                menu.AddItem(new GUIContent("Reset All"), false, ResetAll);
                menu.AddItem(new GUIContent("Show Unsaved Changes"), false, () => { });
                menu.ShowAsContext();
            }
        }

        void ResetAll()
        {
            if (EditorUtility.DisplayDialog("Reset All Settings",
                    "Every setting on this page will return to its default value. This cannot be undone.",
                    "Reset", "Cancel"))
            {
                Repaint();
            }
        }
    }
}
